// A library in the hub's place that lacks the hub's entry point.
extern "C" __attribute__((visibility("default"))) int NoEntryHubMarker() { return 0; }
