// The entry point of the web page (runner/web.h).
#include "hunchlot/hunchlot.h"
#include "runner/web.h"

int main() {
  return runner::runInPage(hunchlot::runGame);
}
