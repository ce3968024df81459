#pragma once
// What the App derives from the catalogues, rebuilt once a load has finished.

namespace kc {

struct App;

// When the catalogue loader has finished a load since the last call: streams
// the stars again, rebuilds the deep-sky list and rebuilds the current system
// (which may now be an exoplanet system).
void take_catalogue_reload(App& app);

}  // namespace kc
