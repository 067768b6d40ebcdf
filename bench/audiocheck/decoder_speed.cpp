// What libmpg123 takes to decode one MPEG file frame by frame, as the audio probe feeds it
// (the whole file fed at once, frames taken by mpg123_framebyframe_next/_decode), for each of
// its decoders this CPU supports, mono mixed, left channel only and stereo, float and 16-bit
// output; the best of ROUNDS (default 7) in microseconds a frame, one line each:
//   decoder <TAB> channels <TAB> output <TAB> frames <TAB> microseconds a frame
//
//   decoder_speed FILE [ROUNDS]

#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Choice {
  const char* name;
  long flags;
  int channels;
};

double DecodeOnce(const std::vector<unsigned char>& bytes, const char* decoder,
                  const Choice& choice, bool useFloat, long* frames) {
  mpg123_handle* mh = mpg123_new(decoder, nullptr);
  if (mh == nullptr) {
    return -1;
  }
  const int encoding = useFloat ? MPG123_ENC_FLOAT_32 : MPG123_ENC_SIGNED_16;
  const long flags = MPG123_QUIET | MPG123_SKIP_ID3V2 | MPG123_IGNORE_INFOFRAME | choice.flags |
                     (useFloat ? MPG123_FORCE_FLOAT : 0);
  mpg123_param(mh, MPG123_FLAGS, flags, 0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  std::size_t count = 0;
  mpg123_rates(&rates, &count);
  for (std::size_t i = 0; i < count; ++i) {
    mpg123_format(mh, rates[i], choice.channels, encoding);
  }
  mpg123_open_feed(mh);
  const auto start = std::chrono::steady_clock::now();
  mpg123_feed(mh, bytes.data(), bytes.size());
  *frames = 0;
  for (;;) {
    const int next = mpg123_framebyframe_next(mh);
    if (next != MPG123_OK && next != MPG123_NEW_FORMAT) {
      break;
    }
    off_t number = 0;
    unsigned char* audio = nullptr;
    std::size_t audioBytes = 0;
    mpg123_framebyframe_decode(mh, &number, &audio, &audioBytes);
    ++*frames;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  mpg123_close(mh);
  mpg123_delete(mh);
  return took.count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decoder_speed FILE [ROUNDS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  mpg123_init();
  const Choice choices[] = {{"mono mixed", MPG123_MONO_MIX, MPG123_MONO},
                            {"left channel", MPG123_MONO_LEFT, MPG123_MONO},
                            {"stereo", 0, MPG123_STEREO | MPG123_MONO}};
  mpg123_handle* probe = mpg123_new(nullptr, nullptr);
  std::printf("# the decoder libmpg123 chooses: %s\n",
              probe != nullptr ? mpg123_current_decoder(probe) : "(none)");
  mpg123_delete(probe);
  for (const char** decoder = mpg123_supported_decoders(); *decoder != nullptr; ++decoder) {
    for (const Choice& choice : choices) {
      for (const bool useFloat : {true, false}) {
        double best = -1;
        long frames = 0;
        for (int round = 0; round < rounds; ++round) {
          const double took = DecodeOnce(bytes, *decoder, choice, useFloat, &frames);
          if (took >= 0 && (best < 0 || took < best)) {
            best = took;
          }
        }
        std::printf("%s\t%s\t%s\t%ld\t%.1f\n", *decoder, choice.name, useFloat ? "float" : "16-bit",
                    frames, frames > 0 ? best * 1e6 / static_cast<double>(frames) : 0.0);
      }
    }
  }
  return 0;
}
