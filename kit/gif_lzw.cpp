/*
 * Turns pixels into LZW codes, packs the codes into bytes from the low bit up and cuts the bytes
 * into length-prefixed blocks. An image takes start, then put and putRun in any mix, then finish.
 * The string matched so far is kept in prefix_ between calls, so a match can span them.
 */
#include "kit/gif_lzw.h"

#include <algorithm>

namespace pc {

void GifLzw::start(int bitsPerPixel, std::uint8_t runValue) {
  bits_ = std::clamp(bitsPerPixel, 2, 8);
  // With 5 bits a pixel, clear_ is 32, end_ 33, the first free code 34 and codes begin 6 bits
  // wide.
  clear_ = 1 << bits_;
  end_ = clear_ + 1;
  runValue_ = runValue;
  // Entries of earlier images stay: each is checked against the string it names.
  child_.resize(static_cast<std::size_t>(kMaxCode + 1) << bits_);
  blocks_.clear();
  blockStart_ = 0;
  pending_ = 0;
  pendingBits_ = 0;
  prefix_ = -1;
  clearTable();
  output(clear_);
}

void GifLzw::clearTable() {
  running_ = end_ + 1;
  runningBits_ = bits_ + 1;
  limit_ = 1 << runningBits_;
  // Codes are handed out afresh after a clear, so the old places must go before run_ is reset.
  for (std::uint16_t code : run_) runPlace_[code] = 0;
  run_.assign(1, runValue_);
  runPlace_[runValue_] = 1;
}

void GifLzw::byte(std::uint8_t value) {
  if (blocks_.size() == blockStart_ || blocks_[blockStart_] == 255) {
    blockStart_ = blocks_.size();
    blocks_.push_back(0);
  }
  blocks_.push_back(value);
  ++blocks_[blockStart_];
}

void GifLzw::output(int code) {
  pending_ |= static_cast<std::uint64_t>(code) << pendingBits_;
  pendingBits_ += runningBits_;
  while (pendingBits_ >= 8) {
    byte(static_cast<std::uint8_t>(pending_ & 255));
    pending_ >>= 8;
    pendingBits_ -= 8;
  }
  // Widened once the next code needs it, as the decoder does.
  if (running_ >= limit_ && code <= kMaxCode) limit_ = 1 << ++runningBits_;
}

void GifLzw::add(int prefix, std::uint8_t pixel) {
  const auto code = static_cast<std::uint16_t>(running_++);
  child_[(static_cast<std::size_t>(prefix) << bits_) | pixel] = code;
  parent_[code] = static_cast<std::uint16_t>(prefix);
  last_[code] = pixel;
  // The run grew by one: with run value 16 and code 34 for two of them, run_ is {16, 34} and the
  // place of 34 is 2.
  if (pixel == runValue_ && prefix == run_.back()) {
    run_.push_back(code);
    runPlace_[code] = static_cast<std::uint16_t>(run_.size());
  }
}

bool GifLzw::extend(std::uint8_t pixel) {
  const int code = child_[(static_cast<std::size_t>(prefix_) << bits_) | pixel];
  // A clear does not wipe child_, so a slot may hold a code not yet handed out again, or one that
  // now names another string.
  if (code <= end_ || code >= running_ || parent_[code] != prefix_ || last_[code] != pixel)
    return false;
  prefix_ = code;
  return true;
}

void GifLzw::step(std::uint8_t pixel) {
  if (prefix_ < 0) {
    prefix_ = pixel;
    return;
  }
  if (!extend(pixel)) miss(pixel);
}

void GifLzw::miss(std::uint8_t pixel) {
  output(prefix_);
  const int prefix = prefix_;
  prefix_ = pixel;
  if (running_ >= kMaxCode) {
    // The clear code must go out at the old width, before clearTable narrows it.
    output(clear_);
    clearTable();
  } else {
    add(prefix, pixel);
  }
}

void GifLzw::put(const std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count;) {
    if (pixels[i] == runValue_) {
      std::size_t j = i + 1;
      while (j < count && pixels[j] == runValue_) ++j;
      putRun(j - i);
      i = j;
    } else if (prefix_ < 0) {
      prefix_ = pixels[i++];
    } else if (!extend(pixels[i])) {
      miss(pixels[i++]);
    } else {
      ++i;
    }
  }
}

void GifLzw::putRun(std::size_t count) {
  while (count > 0) {
    const int place = prefix_ < 0 ? 0 : runPlace_[prefix_];
    if (place == 0) {
      step(runValue_);
      --count;
      continue;
    }
    // Along the run's codes as far as they go; the next pixel then ends the string.
    const std::size_t ahead = std::min(count, run_.size() - static_cast<std::size_t>(place));
    // With three run codes, place 1 and count 5, this skips 2 pixels to the third code; the step
    // below then misses and adds a fourth.
    prefix_ = run_[place - 1 + ahead];
    count -= ahead;
    if (count == 0) break;
    step(runValue_);
    --count;
  }
}

const std::vector<std::uint8_t>& GifLzw::finish() {
  if (prefix_ >= 0) output(prefix_);
  output(end_);
  while (pendingBits_ > 0) {
    byte(static_cast<std::uint8_t>(pending_ & 255));
    pending_ >>= 8;
    pendingBits_ -= 8;
  }
  // The last byte may be only partly filled, which leaves the count below zero.
  pendingBits_ = 0;
  return blocks_;
}

}  // namespace pc
