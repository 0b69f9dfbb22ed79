#pragma once
// Readers of compressed audio files: FLAC (libFLAC), MP3, MP2 and MP1
// (mpg123) and Ogg Vorbis (libvorbisfile). Each decodes a whole file into
// 16-bit little-endian data of at most two channels with the stream's rate and
// channel count, and returns false, with no message, when the file is not of
// its format or cannot be decoded. They carry no zone information.
//
// FLAC and Ogg files are recognised by their signature at the start of the
// file, or right after the ID3v2 tags in front of it, within the first 8192
// bytes: a signature found further inside belongs to another file's payload
// (the Ogg streams of a SoundFont 3). MP3 files are recognised by the
// extension alone ("mp3", "mp2", "mp1", any case).
// On failure the MP3 and Ogg readers leave the AudioWave untouched; the FLAC
// reader may have set its rate, channels and bits from the stream
// information.
//
// A FLAC or Ogg stream that is damaged or cut short gives what could be
// decoded. `status`, when given, then says how much of it that is ("The file
// is damaged or cut short: 8,192 of 44,100 frames could be read"), or, for a
// file of the format that cannot be read, why ("The file is damaged: no
// audio could be decoded"); it is emptied otherwise. A stream of more than
// two channels gives the first two, and `status` says how many were left
// out ("4 of 6 channels were left out"), after any damage.
#include "audio/AudioWave.h"

#include <string>

bool wave_ex_read_flac(const std::string& path, AudioWave& audio, std::string* status = nullptr);
bool wave_ex_read_mp3(const std::string& path, AudioWave& audio);
bool wave_ex_read_ogg(const std::string& path, AudioWave& audio, std::string* status = nullptr);

// The first four bytes (fewer for a shorter file) of the file's content:
// from its start, past the ID3v2 tags in front of it; "" when the file
// cannot be read or the tags reach beyond its first 8192 bytes.
std::string wave_ex_signature(const std::string& path);
