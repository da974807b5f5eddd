#include "kit/announcer.h"

#include <algorithm>

#include "pc/cp437.h"

namespace pc {

namespace {

// Box-drawing characters and block elements: lines and shades, not text.
bool isDecoration(char32_t c) {
  return c >= U'\u2500' && c <= U'\u259f';
}

bool isBlank(char32_t c) {
  return c == U' ' || c == U'\u00a0' || isDecoration(c);
}

// Letters and digits: ASCII, and the Latin and Greek letters of code page 437.
bool isLetterOrDigit(char32_t c) {
  if (c < 0x80) return (c >= U'0' && c <= U'9') || ((c | 0x20) >= U'a' && (c | 0x20) <= U'z');
  return c >= U'\u00c0' && c <= U'\u03ff' && c != U'\u00d7' && c != U'\u00f7';
}

// The cells of a row without the marks set apart at its ends (a frame): from its first word
// to the end of its last, leaving out words without a letter or digit at either end that two
// blanks or more part from the rest. Empty when no word has a letter or digit.
std::pair<std::size_t, std::size_t> textSpan(const std::u32string& cells) {
  struct Word {
    std::size_t start, end;
    bool text;
  };
  std::vector<Word> words;
  for (std::size_t at = 0; at < cells.size();) {
    if (isBlank(cells[at])) {
      ++at;
      continue;
    }
    Word word{at, at, false};
    for (; at < cells.size() && !isBlank(cells[at]); ++at)
      word.text = word.text || isLetterOrDigit(cells[at]);
    word.end = at;
    words.push_back(word);
  }
  if (std::none_of(words.begin(), words.end(), [](const Word& w) { return w.text; })) return {0, 0};
  std::size_t first = 0, last = words.size() - 1;
  while (!words[first].text && words[first + 1].start - words[first].end >= 2) ++first;
  while (!words[last].text && words[last].start - words[last - 1].end >= 2) --last;
  return {words[first].start, words[last].end};
}

bool uniformPixels(const Screen& screen) {
  if (screen.pixels.empty()) return true;
  const std::uint8_t first = screen.pixels.front();
  return std::all_of(screen.pixels.begin(), screen.pixels.end(),
                     [first](std::uint8_t p) { return p == first; });
}

// Whether pixels are drawn beyond the cells the console wrote into: the cells without a
// character are not all of one colour.
bool drawnBeyondText(const Screen& screen) {
  const int width = screen.width, height = screen.height;
  if (screen.columns <= 0 || width <= 0 || height <= 0 ||
      screen.pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return false;
  const int cellWidth = std::max(width / screen.columns, 1);
  const int cellHeight = std::max(screen.cellHeight, 1);
  int background = -1;
  for (int y = 0; y < height; ++y) {
    const int row = y / cellHeight;
    const std::uint8_t* line = screen.pixels.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const int column = x / cellWidth;
      const std::size_t cell = static_cast<std::size_t>(row) * screen.columns + column;
      if (row < screen.rows && column < screen.columns && cell < screen.chars.size() &&
          screen.chars[cell] != 0) {
        x = (column + 1) * cellWidth - 1;  // the console's cell: its text
        continue;
      }
      if (background < 0) background = line[x];
      if (line[x] != background) return true;
    }
  }
  return false;
}

}  // namespace

std::u32string rowCells(const Screen& screen, int row) {
  std::u32string cells(static_cast<std::size_t>(std::max(screen.columns, 0)), U' ');
  const auto start = static_cast<std::size_t>(row) * cells.size();
  for (std::size_t column = 0; column < cells.size(); ++column) {
    if (start + column < screen.chars.size() && screen.chars[start + column] != 0)
      cells[column] = cp437ToUnicode(screen.chars[start + column]);
  }
  return cells;
}

std::string spokenRow(const Screen& screen, int row, bool input) {
  const std::u32string cells = rowCells(screen, row);
  auto [first, end] = input ? std::pair{std::size_t{0}, cells.size()} : textSpan(cells);
  std::string text;
  bool gap = false;
  for (std::size_t at = first; at < end; ++at) {
    if (isBlank(cells[at])) {
      gap = true;
      continue;
    }
    if (gap && !text.empty()) text.push_back(' ');
    gap = false;
    appendUtf8(text, cells[at]);
  }
  return text;
}

std::string screenText(const Screen& screen, bool picture) {
  std::string text;
  if (picture)
    text = "picture " + std::to_string(screen.width) + "x" + std::to_string(screen.height) + "\n";
  for (int row = 0; row < screen.rows; ++row) {
    if (row > 0) text.push_back('\n');
    const std::u32string cells = rowCells(screen, row);
    // The row being typed into keeps its marks (a prompt's "?").
    const bool input = screen.cursorShown && row == screen.cursorRow - 1;
    auto [first, end] = input ? std::pair{std::size_t{0}, cells.size()} : textSpan(cells);
    while (end > first && cells[end - 1] == U' ') --end;
    text.append(first, ' ');
    for (std::size_t at = first; at < end; ++at) appendUtf8(text, cells[at]);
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
  if (screen.mode == 0 || (started_ && screen.version == pictureVersion_)) return;
  pictureVersion_ = screen.version;
  if (pictureSaid_) {
    if (uniformPixels(screen)) pictureSaid_ = false;  // drawn over with one colour
  } else if (drawnBeyondText(screen)) {
    out.push_back({Announcement::Kind::Picture, "picture " + std::to_string(screen.width) + "x" +
                                                    std::to_string(screen.height)});
    pictureSaid_ = true;
  }
}

void Announcer::look(const Screen& screen, std::vector<Announcement>& out, Moment moment) {
  const int rows = std::max(screen.rows, 0);
  if (!started_ || screen.mode != mode_ || static_cast<int>(said_.size()) != rows ||
      screen.clears != clears_) {
    // A new or cleared screen: everything on it is news, the input on it is over.
    said_.assign(static_cast<std::size_t>(rows), std::string());
    inputRow_ = -1;
    pictureSaid_ = false;
    read_ = false;
    mode_ = screen.mode;
    clears_ = screen.clears;
    lookAtPicture(screen, out);
    started_ = true;
  } else {
    lookAtPicture(screen, out);
  }
  if (moment == Moment::Drawing) return;
  const bool keyWait = moment == Moment::KeyWait;
  // The rows read as they did at the last look that read them, which said at least as much.
  if (read_ && screen.cursorShown == cursorShown_ && screen.cursorRow == cursorRow_ &&
      screen.cursorColumn == cursorColumn_ && (keyWait_ || !keyWait) && screen.chars == chars_)
    return;
  read_ = true;
  cursorShown_ = screen.cursorShown;
  cursorRow_ = screen.cursorRow;
  cursorColumn_ = screen.cursorColumn;
  keyWait_ = keyWait;
  chars_ = screen.chars;

  std::vector<std::string> now(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) now[r] = spokenRow(screen, r);
  follow(now);

  const int cursor = std::clamp(screen.cursorRow - 1, 0, std::max(rows - 1, 0));
  const int typing = screen.cursorShown && rows > 0 ? cursor : -1;
  // The input is over: its last text stands for the row (keys typed since the last look are
  // read out first).
  if (inputRow_ >= 0 && inputRow_ != typing) {
    std::string last = spokenRow(screen, inputRow_, true);
    if (last != said_[inputRow_] && !last.empty()) {
      out.push_back({Announcement::Kind::Input, std::move(last), true});
    }
    said_[inputRow_] = now[inputRow_];
    inputRow_ = -1;
  }
  // The program may still be writing the row the hidden cursor stands in (not at its start,
  // and not past its end, which a full row's pending wrap shows as column 0).
  const int writing = !keyWait && !screen.cursorShown && screen.cursorColumn > 1 ? cursor : -1;

  for (int r = 0; r < rows; ++r) {
    if (r == typing) {
      std::string text = spokenRow(screen, r, true);
      const bool continues = inputRow_ == r;
      if (!continues || text != said_[r]) {
        out.push_back({Announcement::Kind::Input, text, continues});
        said_[r] = std::move(text);
        inputRow_ = r;
      }
      continue;
    }
    if (r == writing || now[r] == said_[r]) continue;
    const std::string& before = said_[r];
    if (!before.empty() && now[r].size() > before.size() + 1 && now[r].starts_with(before) &&
        now[r][before.size()] == ' ') {
      out.push_back({Announcement::Kind::Line, now[r].substr(before.size() + 1)});  // grown
    } else if (!now[r].empty()) {
      out.push_back({Announcement::Kind::Line, now[r]});
    }
    said_[r] = std::move(now[r]);
  }
}

}  // namespace pc
