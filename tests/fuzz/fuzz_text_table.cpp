// The text table reader on arbitrary tables, with or without the end byte 26: items are read
// until the table is used up (error 4 ends the run), with a rewind now and then.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  const std::uint8_t mode = in.byte();
  std::string table(in.rest());
  if (mode & 1) table += '\x1a';
  testing_support::TestHost host;
  fuzzing::runOn(
      host,
      [&](svc::Services& s) {
        s.defineTextTable(table);
        s.startProgram();
        // Each item consumes at least one byte, so the reads end within the table's length.
        for (std::size_t i = 0;; ++i) {
          const std::string item = s.readTextItem();
          fuzzing::require(item.size() <= table.size(), "an item lies within the table");
          fuzzing::require(item.find('\r') == std::string::npos, "a line end ends an item");
          fuzzing::require(i <= 2 * table.size() + 2, "the reads come to the end");
          if (i == (mode >> 1) && (mode & 0x40)) s.rewindTextTable();
        }
      },
      false);
  return 0;
}
