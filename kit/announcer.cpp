#include "kit/announcer.h"

#include <algorithm>

#include "pc/cp437.h"

namespace pc {

namespace {

// Box-drawing characters and block elements: lines and shades, not text.
bool isDecoration(char32_t c) {
  return c >= U'\u2500' && c <= U'\u259f';
}

// Letters and digits: ASCII, and the Latin and Greek letters of code page 437.
bool isLetterOrDigit(char32_t c) {
  if (c < 0x80) return (c >= U'0' && c <= U'9') || ((c | 0x20) >= U'a' && (c | 0x20) <= U'z');
  return c >= U'\u00c0' && c <= U'\u03ff' && c != U'\u00d7' && c != U'\u00f7';
}

bool hasLetterOrDigit(const std::u32string& word) {
  return std::any_of(word.begin(), word.end(), isLetterOrDigit);
}

bool uniformPixels(const Screen& screen) {
  if (screen.pixels.empty()) return true;
  const std::uint8_t first = screen.pixels.front();
  return std::all_of(screen.pixels.begin(), screen.pixels.end(),
                     [first](std::uint8_t p) { return p == first; });
}

}  // namespace

std::string spokenRow(const Screen& screen, int row, bool input) {
  std::vector<std::u32string> words(1);
  const auto start = static_cast<std::size_t>(row) * static_cast<std::size_t>(screen.columns);
  for (int column = 0; column < screen.columns; ++column) {
    const std::size_t at = start + static_cast<std::size_t>(column);
    const char32_t c = at < screen.chars.size() ? cp437ToUnicode(screen.chars[at]) : U' ';
    if (c == U' ' || c == U'\u00a0' || isDecoration(c)) {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back().push_back(c);
    }
  }
  if (words.back().empty()) words.pop_back();
  std::size_t first = 0, last = words.size();
  if (!input) {
    while (first < last && !hasLetterOrDigit(words[first])) ++first;
    while (last > first && !hasLetterOrDigit(words[last - 1])) --last;
  }
  std::string text;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) text.push_back(' ');
    for (char32_t c : words[i]) appendUtf8(text, c);
  }
  return text;
}

void Announcer::follow(const std::vector<std::string>& rows) {
  // The shift that lines up most of the rows now shown with those announced, if it lines up
  // more than leaving them in place does: the screen scrolled by that many rows.
  const int count = static_cast<int>(rows.size());
  auto matches = [&](int shift) {
    int n = 0;
    for (int r = 0; r + shift < count; ++r) {
      if (!rows[r].empty() && rows[r] == said_[r + shift]) ++n;
    }
    return n;
  };
  const int still = matches(0);
  int best = 0, bestMatches = still;
  for (int shift = 1; shift < count; ++shift) {
    if (const int n = matches(shift); n > bestMatches) {
      best = shift;
      bestMatches = n;
    }
  }
  if (best == 0) return;
  std::rotate(said_.begin(), said_.begin() + best, said_.end());
  std::fill(said_.end() - best, said_.end(), std::string());
  if (inputRow_ >= 0) inputRow_ = inputRow_ >= best ? inputRow_ - best : -1;
}

void Announcer::lookAtPicture(const Screen& screen, std::vector<Announcement>& out) {
  if (screen.mode == 0 || anyText_) return;  // the text tells what the screen shows
  if (uniformPixels(screen)) {
    pictureSaid_ = false;
  } else if (!pictureSaid_) {
    out.push_back({Announcement::Kind::Picture, "picture " + std::to_string(screen.width) + "x" +
                                                    std::to_string(screen.height)});
    pictureSaid_ = true;
  }
}

void Announcer::look(const Screen& screen, std::vector<Announcement>& out, bool settled) {
  const bool same = started_ && screen.mode == mode_ && screen.version == version_ &&
                    screen.cursorShown == cursorShown_ && screen.cursorRow == cursorRow_;
  if (same && !settled) return;
  // Only the pixels changed since the last look that read the rows (most frames of an
  // animation), and that look said at least as much as this one would: the rows read as they
  // did, so only a picture can be news.
  if (started_ && screen.mode == mode_ && screen.cursorShown == cursorShown_ &&
      screen.cursorRow == cursorRow_ && screen.cursorColumn == cursorColumn_ &&
      (settled_ || !settled) && screen.chars == chars_) {
    version_ = screen.version;
    lookAtPicture(screen, out);
    return;
  }
  const int rows = std::max(screen.rows, 0);
  if (!started_ || screen.mode != mode_ || static_cast<int>(said_.size()) != rows) {
    // A new screen: everything on it is news.
    said_.assign(static_cast<std::size_t>(rows), std::string());
    inputRow_ = -1;
    pictureSaid_ = false;
  }
  started_ = true;
  mode_ = screen.mode;
  version_ = screen.version;
  cursorShown_ = screen.cursorShown;
  cursorRow_ = screen.cursorRow;
  cursorColumn_ = screen.cursorColumn;
  settled_ = settled;
  chars_ = screen.chars;

  std::vector<std::string> now(static_cast<std::size_t>(rows));
  anyText_ = false;
  for (int r = 0; r < rows; ++r) {
    now[r] = spokenRow(screen, r);
    anyText_ = anyText_ || !now[r].empty();
  }
  follow(now);

  const int cursor = std::clamp(screen.cursorRow - 1, 0, std::max(rows - 1, 0));
  const int typing = screen.cursorShown && rows > 0 ? cursor : -1;
  // The input is over: its last text stands for the row (keys typed since the last look are
  // read out first).
  if (inputRow_ >= 0 && inputRow_ != typing) {
    std::string last = spokenRow(screen, inputRow_, true);
    if (last != said_[inputRow_] && !last.empty()) {
      out.push_back({Announcement::Kind::Input, std::move(last)});
    }
    said_[inputRow_] = now[inputRow_];
    inputRow_ = -1;
  }
  // The program may still be writing the row the hidden cursor stands in (not at its start,
  // and not past its end, which a full row's pending wrap shows as column 0).
  const int writing = !settled && !screen.cursorShown && screen.cursorColumn > 1 ? cursor : -1;

  lookAtPicture(screen, out);

  for (int r = 0; r < rows; ++r) {
    if (r == typing) {
      std::string text = spokenRow(screen, r, true);
      if (inputRow_ != r || text != said_[r]) {
        out.push_back({Announcement::Kind::Input, text});
        said_[r] = std::move(text);
        inputRow_ = r;
      }
      continue;
    }
    if (r == writing || now[r] == said_[r]) continue;
    if (!now[r].empty()) out.push_back({Announcement::Kind::Line, now[r]});
    said_[r] = std::move(now[r]);
  }
}

}  // namespace pc
