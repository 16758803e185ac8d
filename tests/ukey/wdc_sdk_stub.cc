// A stand-in for the key maker's SDK: the assistant only loads and frees it,
// so any loadable library will do.
extern "C" int WdcSdkStubVersion() { return 1; }
