// Placeholder definitions; replaced by the real ones.
#include "services/services.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace svc {

Services::Services(platform::Host& host) : host_(host) {}
void Services::takeKeys() {}
void Services::writeChars(std::string_view) {}
void Services::scrollWindow() {}
void Services::setTextMode() {}
bool Services::roundCoordinate(double, int&) { return false; }
void Services::startProgram() {}
void Services::closeAllFiles() {}
void Services::endProgram() { throw ProgramEnded{}; }
void Services::raiseExecutionError(int code, Where where) { throw ProgramEnded{}; }
void Services::clearScreen(Where where) {}
void Services::setColors(std::optional<int> foreground, std::optional<int> background, Where where) {}
void Services::moveCursor(std::optional<int> row, std::optional<int> column, Where where) {}
void Services::printText(const Text& text) {}
void Services::printNumber(double value) {}
void Services::endLine() {}
Text Services::readKey() { return {}; }
void Services::inputLine(const std::optional<Text>& prompt, bool noQuestionMark, bool stayOnLine) {}
double Services::inputNumberItem() { return 0; }
Text Services::inputTextItem() { return {}; }
void Services::beep() {}
void Services::waitNextTick() {}

}  // namespace svc
