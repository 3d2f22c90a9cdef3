/*
 * Turns the command line into one run and exits with its status.
 */
#include "cli/brevaki.hpp"

int main(int argc, char** argv) {
  brevaki::Brevaki brevaki(argc, argv);
  return brevaki.run();
}
