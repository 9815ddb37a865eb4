// Writes the sample game of testdata/ from its logical description, so that
// the shipped file can be made again: make_testdata OUT.xqf
#include <cstdio>

#include "testing/xqf_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_testdata OUT.xqf\n", stderr);
    return 2;
  }
  const pelorin::Text image =
      pelorin::testing::BuildXqf(pelorin::testing::SampleGame());
  if (!pelorin::testing::WriteFileBytes(argv[1], image)) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
