// In the test programs that open the report designer, the printing windows
// offer it their sample rows, as at the program's start.
#include "charging/PrintSamples.h"

namespace {

[[maybe_unused]] const bool added = [] {
    zorvel::addPrintSamples();
    return true;
}();

} // namespace
