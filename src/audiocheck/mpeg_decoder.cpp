#include "audiocheck/mpeg_decoder.h"

#include <mpg123.h>

#include <mutex>

struct MpegDecoder::Handle {
  mpg123_handle* mh = nullptr;
  bool open = false;
  ~Handle() {
    if (mh != nullptr) {
      if (open) {
        mpg123_close(mh);
      }
      mpg123_delete(mh);
    }
  }
};

namespace {

// The bits of a header that stay the same in one stream: sync, version, layer, sampling
// frequency.
constexpr std::uint32_t kSignatureMask = 0xFFFE0C00;
constexpr std::uint32_t kChainFrames = 3;

// mpg123_init is a no-op from mpg123 1.27 on, and needed once before.
void InitialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

bool Configure(mpg123_handle* mh) {
  // Quiet (no printouts), mono by mixing, float samples, no gapless trimming, the Info frame
  // and ID3v2 tags passed over without being parsed, resync at any distance.
  const long flags = MPG123_QUIET | MPG123_MONO_MIX | MPG123_FORCE_FLOAT | MPG123_SKIP_ID3V2 |
                     MPG123_IGNORE_INFOFRAME;
  if (mpg123_param(mh, MPG123_FLAGS, flags, 0) != MPG123_OK ||
      mpg123_param(mh, MPG123_RESYNC_LIMIT, -1, 0) != MPG123_OK) {
    return false;
  }
  if (mpg123_format_none(mh) != MPG123_OK) {
    return false;
  }
  const long* rates = nullptr;
  std::size_t count = 0;
  mpg123_rates(&rates, &count);
  for (std::size_t i = 0; i < count; ++i) {
    if (mpg123_format(mh, rates[i], MPG123_MONO, MPG123_ENC_FLOAT_32) != MPG123_OK) {
      return false;
    }
  }
  return true;
}

}  // namespace

MpegDecoder::MpegDecoder() {
  InitialiseOnce();
  int error = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  if (mh == nullptr) {
    return;
  }
  handle_ = std::make_unique<Handle>();
  handle_->mh = mh;
  if (!Configure(mh)) {
    handle_.reset();
  }
}

MpegDecoder::~MpegDecoder() = default;

bool MpegDecoder::Restart() {
  nextFrameAt_ = -1;
  locked_ = false;
  chain_ = 0;
  holding_ = false;
  sinceBreak_ = 0;
  if (handle_ == nullptr) {
    return false;
  }
  if (handle_->open) {
    mpg123_close(handle_->mh);
    handle_->open = false;
  }
  handle_->open = mpg123_open_feed(handle_->mh) == MPG123_OK;
  return handle_->open;
}

void MpegDecoder::Break() {
  if (locked_) {
    ++damaged_;
  }
  locked_ = false;
  chain_ = 0;
  holding_ = false;
  sinceBreak_ = 0;
}

void MpegDecoder::Feed(const std::uint8_t* bytes, std::size_t size,
                       bool (*onFrame)(void* context, const DecodedFrame& frame), void* context) {
  if (handle_ == nullptr || !handle_->open || size == 0) {
    return;
  }
  mpg123_handle* mh = handle_->mh;
  if (mpg123_feed(mh, bytes, size) != MPG123_OK) {
    return;
  }
  for (;;) {
    const int next = mpg123_framebyframe_next(mh);
    if (next == MPG123_NEED_MORE || next == MPG123_DONE) {
      return;
    }
    if (next != MPG123_OK && next != MPG123_NEW_FORMAT) {
      // Bytes mpg123 could not take: the run goes on from the next bytes fed.
      Break();
      const bool locked = locked_;
      Restart();
      locked_ = locked;
      return;
    }
    unsigned long header = 0;
    unsigned char* body = nullptr;
    std::size_t bodyBytes = 0;
    const off_t at = mpg123_framepos(mh);
    if (mpg123_framedata(mh, &header, &body, &bodyBytes) != MPG123_OK) {
      continue;
    }
    const auto signature = static_cast<std::uint32_t>(header) & kSignatureMask;
    const bool follows = nextFrameAt_ >= 0 && static_cast<std::int64_t>(at) == nextFrameAt_ &&
                         signature == signature_;
    if (!follows) {
      Break();  // bytes passed over between two frames (the frame before took some of them)
    }
    nextFrameAt_ = static_cast<std::int64_t>(at) + 4 + static_cast<std::int64_t>(bodyBytes);
    signature_ = signature;
    if (!locked_) {
      // Finding the chain: mpg123 may take bytes inside a frame for a header, so a run counts
      // from the third frame in a row that follows the one before with the same stream.
      chain_ = follows ? chain_ + 1 : 1;
      locked_ = chain_ >= kChainFrames;
      if (!locked_) {
        // Not decoded: a frame's bit reservoir is the body of the frame read before it, kept
        // by mpg123 whether that one was decoded or not, and nothing of a frame not handed on
        // is heard (the filter banks' memory is one frame deep, and the first frames handed on
        // after the run's start are not heard either).
        continue;
      }
    } else if (holding_) {
      holding_ = false;
      held_.samples = heldSamples_.data();
      held_.sinceBreak = sinceBreak_++;
      if (!onFrame(context, held_)) {
        return;
      }
    }
    off_t number = 0;
    unsigned char* audio = nullptr;
    std::size_t audioBytes = 0;
    const int decoded = mpg123_framebyframe_decode(mh, &number, &audio, &audioBytes);
    if (decoded != MPG123_OK && decoded != MPG123_NEW_FORMAT) {
      Break();
      continue;
    }
    ++frames_;
    mpg123_frameinfo2 info{};
    mpg123_info2(mh, &info);
    const auto* samples = reinterpret_cast<const float*>(audio);
    heldSamples_.assign(samples, samples + audioBytes / sizeof(float));
    held_.count = heldSamples_.size();
    held_.sampleRateHz = static_cast<std::int32_t>(info.rate);
    held_.bitrateKbps = info.bitrate;
    held_.channels = info.mode == MPG123_M_MONO ? 1 : 2;
    holding_ = true;
  }
}
