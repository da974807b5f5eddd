// The entry point of the web page (runner/web.h).
#include "runner/web.h"
#include "vgademo/vgademo.h"

int main() {
  return runner::runInPage([](svc::Services& s) { vgademo::runDemo(s); });
}
