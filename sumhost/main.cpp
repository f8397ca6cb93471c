/*
 * Runs add.lua, then prints what its add returns.
 */
#include "frame.h"
#include "sum.h"

int main() {
  open_interpreter();
  run_script_file("add.lua");
  int sum = call_add(add_x, add_y);
  print_out("The sum is %d\n", sum);
  close_interpreter();
  wait_for_enter();
  // Comes last so a failed prompt write counts.
  return output_status("sumhost");
}
