/*
 * Registers average before avg.lua runs, so the script can call it.
 */
#include "frame.h"
#include "mean.h"

int main() {
  open_interpreter();
  register_average();
  run_script_file("avg.lua");
  close_interpreter();
  wait_for_enter();
  return output_status("meanhost");
}
