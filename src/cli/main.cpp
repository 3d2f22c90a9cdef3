#include "cli/brevaki.hpp"

int main(int argc, char** argv) {
  brevaki::Brevaki brevaki(argc, argv);
  brevaki.run();
  return 0;
}
