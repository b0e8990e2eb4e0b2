// korvo-profile: the observatory profile's preferences from the command line.

#include <iostream>
#include <string>
#include <vector>

#include "planner/profile/cli/profile_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "korvo-profile (Korvo Planner) " KORVO_VERSION_TEXT "\n";
    return 0;
  }
  return korvo::profile::cli::RunProfileCommand(args, std::cout, std::cerr, std::cin);
}
