/*
 * Runs add.lua, then prints its add(10, 15); a missing add panics.
 */
#include "frame.h"
#include "sum.h"

int main() {
  open_interpreter();
  run_script_file("add.lua");
  int sum = call_add(10, 15);
  print_out("The sum is %d\n", sum);
  close_interpreter();
  wait_for_enter();
  return output_status("sumhost");
}
