// Placeholder definitions; replaced by the real ones.
#include "services/services.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace svc {

std::int16_t Services::toInteger(double value, Where where) { return 0; }
std::int16_t Services::checkInteger(long long value, Where where) { return 0; }
std::int16_t Services::integerDivide(int a, int b, Where where) { return 0; }
std::int16_t Services::integerRemainder(int a, int b, Where where) { return 0; }
float Services::toSingle(long double value, Where where) { return 0; }
long double Services::divide(long double a, long double b, Where where) { return 0; }
double Services::floorValue(double value) { return 0; }
double Services::nextRandom(double x) { return 0; }
double Services::clockSeconds() { return 0; }
Order Services::compareStrings(const Text& a, const Text& b) { return Order::Equal; }
Text Services::substring(const Text& text, int start, int length, Where where) { return {}; }
int Services::textLength(const Text& text) { return 0; }
int Services::findText(int start, const Text& text, const Text& find, Where where) { return 0; }
void Services::defineTextTable(std::string_view bytes) {}
Text Services::readTextItem(Where where) { return {}; }
void Services::rewindTextTable() {}

}  // namespace svc
