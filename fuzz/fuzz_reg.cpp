// RegistryKey::Parse on any bytes: what it makes of them is written by Serialize so that it
// parses back to the same keys and values.
#include "platform/registry_key.h"

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// An invariant that failed names itself before the fuzzer records the input.
#define Check(ok)                                                                                  \
    do {                                                                                           \
        if (!(ok)) {                                                                               \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #ok);                               \
            abort();                                                                               \
        }                                                                                          \
    } while (false)

// Compares name and type first, then only the member that the type selects: two Dword values with
// equal `dword` match whatever their `text` and `raw` hold.
bool Same(const RegistryKey::Value& a, const RegistryKey::Value& b)
{
    if (a.name != b.name || a.type != b.type)
        return false;
    switch (a.type) {
    case RegistryKey::Type::String:
        return a.text == b.text;
    case RegistryKey::Type::Dword:
        return a.dword == b.dword;
    case RegistryKey::Type::Other:
        return a.raw == b.raw;
    }
    // Reached when the type is none of the three above; such a pair counts as different, so the
    // caller's Check aborts.
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const QList<RegistryKey::Key> first = RegistryKey::Parse(data);
    // The input is never compared with `written`, since only what the first parse kept has to
    // survive.
    const QByteArray written = RegistryKey::Serialize(first);
    const QList<RegistryKey::Key> second = RegistryKey::Parse(written);
    // Must precede the loop, which indexes `second` by positions of `first`. Matching by position
    // makes order count too: two different paths swapped fail at k = 0.
    Check(first.size() == second.size());
    for (qsizetype k = 0; k < first.size(); ++k) {
        Check(first[k].path == second[k].path);
        // Guards the indexing of the inner loop in the same way.
        Check(first[k].values.size() == second[k].values.size());
        for (qsizetype v = 0; v < first[k].values.size(); ++v)
            Check(Same(first[k].values[v], second[k].values[v]));
    }
    // Serializing must also settle after one round, byte for byte.
    Check(RegistryKey::Serialize(second) == written);
    return 0;
}
