// A host library for the export look-up tests.
extern "C" __attribute__((visibility("default"))) int ResolveExportTestAnswer() { return 42; }
