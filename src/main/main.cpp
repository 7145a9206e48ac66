// The program takes no options: command-line arguments are accepted and ignored.
#include "main/application_main.h"

int main() {
  kolva::main::application_main();
}
