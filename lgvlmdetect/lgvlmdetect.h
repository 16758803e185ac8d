// The key detection library's interface: seven checks on the
// second-generation USB key, exported by name with C linkage. Each call is
// stateless: it lists the attached keys anew and works on the first one.
// Texts are narrow text of the system code page (all of them ASCII).
#pragma once

#if defined(_WIN32)
#define LGVLMDETECT_EXPORT __declspec(dllexport)
#else
#define LGVLMDETECT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// 0 at least one key attached; 1 no key; 2 the keys cannot be listed.
LGVLMDETECT_EXPORT int CheckKeyConnection();
// Always 0; writes "Linguo" and its terminator (7 bytes) when `maker` is
// not null.
LGVLMDETECT_EXPORT int CheckKeyFactory(char* maker);
// 0 key not locked; 1 locked; 2 no key; 3 listing or key operation failed.
LGVLMDETECT_EXPORT int CheckKeyLockStatus();
// 0 the key tool process "VLM_LgKit.exe" runs; 1 it does not; 2 the process
// list cannot be read.
LGVLMDETECT_EXPORT int CheckKeyMTEnable();
// 0 the 16 bytes of the key ID written (when `id` is not null); 1 no key;
// 2 listing failed.
LGVLMDETECT_EXPORT int CheckKeyId(char* id);
// 0 every certificate examined is in the user's "MY" store; 1 one is not;
// 2 no key; 3 the key holds no certificate; 4 listing, key operation or
// store failure.
LGVLMDETECT_EXPORT int CheckKeyCertReg();
// 0 the local expiry date "YYYY-MM-DD" of the first certificate written (when
// `date` is not null; empty when it does not decode; 12 bytes cover every
// year); 1 the key holds no certificate; 2 no key; 3 listing or key
// operation failed.
LGVLMDETECT_EXPORT int CheckKeyCertDate(char* date);
}

// The exports' types, for callers that take them by name.
using CheckKeyConnectionFunction = int (*)();
using CheckKeyFactoryFunction = int (*)(char*);
using CheckKeyLockStatusFunction = int (*)();
using CheckKeyMTEnableFunction = int (*)();
using CheckKeyIdFunction = int (*)(char*);
using CheckKeyCertRegFunction = int (*)();
using CheckKeyCertDateFunction = int (*)(char*);
