#pragma once
// The sample rows of the windows that print, for the report designer's
// preview, registered once at start-up (the program, the manual's
// screenshots and the tests that open the designer call addPrintSamples).

namespace zorvel {

// Offers the designer (reports/designer/SampleSources.h) the till's receipt
// of a visit's last charge, then the doctor station's kinds of rows
// (doctor/PrintSamples.h), in that order.
void addPrintSamples();

} // namespace zorvel
