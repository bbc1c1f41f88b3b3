/*
 * Returns the command-line help as one string, each line ending in its own newline, and leaves
 * printing to the caller.
 */
#include "driver/driver.h"

namespace vesk::driver {

std::string usagetext() {
  return " Usage: vesksim \"message\" fspan nsigs minutes SNR nfiles\n"
         " Example:  \"CQ K1ABC FN42\" 200  20      2    -28    1\n"
         "  \n"
         " Enter message = \"\" to use entries in msgs.txt.\n"
         " Enter SNR = 0 to generate a range of SNRs.\n";
}

}  // namespace vesk::driver
