#pragma once
// zstd compression of byte buffers and texts, and the scrambled form in
// which the program's text resources are stored.
//
// The scramble only keeps resources from being read as plain text in the
// bundle; it hides nothing, so resources must never hold secrets.
#include "core/BufferT.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// One zstd frame (level 3) that records the uncompressed size.
Buffer Compress(std::span<const unsigned char> bytes);

// The bytes of one zstd frame. Anything that is not a complete, valid frame
// gives an empty buffer; a frame that does not record its size is decoded
// as a stream.
Buffer Decompress(std::span<const unsigned char> frame);

// The text compressed as by Compress, then scrambled byte by byte.
Buffer StringCompress(std::string_view text);

// The text restored from a scrambled frame; empty on any failure. Works in a
// scratch buffer of the calling thread, so the input is left unchanged.
std::string StringDecompress(std::span<const unsigned char> frame);
