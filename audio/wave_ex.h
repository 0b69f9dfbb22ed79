#pragma once
// Readers of compressed audio files: FLAC (libFLAC), MP3, MP2 and MP1
// (mpg123) and Ogg Vorbis (libvorbisfile). Each decodes a whole file into
// 16-bit little-endian data of at most two channels with the stream's rate and
// channel count, and returns false, with no message, when the file is not of
// its format or cannot be decoded. They carry no zone information.
//
// FLAC and Ogg files are recognised by their signature within the first 8192
// bytes; MP3 files by the extension alone ("mp3", "mp2", "mp1", any case).
// On failure the MP3 and Ogg readers leave the AudioWave untouched; the FLAC
// reader may have set its rate, channels and bits from the stream
// information.
#include "audio/AudioWave.h"

#include <string>

bool wave_ex_read_flac(const std::string& path, AudioWave& audio);
bool wave_ex_read_mp3(const std::string& path, AudioWave& audio);
bool wave_ex_read_ogg(const std::string& path, AudioWave& audio);
