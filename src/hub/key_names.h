#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The names scripts give the remote's keys (POST /api/key/NAME): one lower-case name for every
// key of remote::Keys(), in the same order.
namespace hub {

const QStringList& KeyNames();
// The index into remote::Keys() of a name (case-insensitive), or -1.
int KeyIndexOfName(QStringView name);
// The code a key name or a code such as "0x1001C" stands for on the model's remote: 0 when the
// name is unknown, or the code is not one of the model's. Names work with no model too (the
// first table's codes).
quint32 KeyCodeOf(QStringView nameOrCode, int model);
// Whether the code is one of the model's remote codes (any table's when there is no model).
bool IsRemoteCode(quint32 code, int model);

} // namespace hub
