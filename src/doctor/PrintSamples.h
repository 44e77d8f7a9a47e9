#pragma once
// The doctor station's kinds of sample rows for the report designer's
// preview: its last Western or herbal prescription and its last examination
// order, read as the station prints them.

namespace zorvel {

// Offers the three to the designer (reports/designer/SampleSources.h), in
// that order.
void addDoctorSamples();

} // namespace zorvel
