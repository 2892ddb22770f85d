#pragma once
// Reading a peer's data into memory with an upper bound, so an endless sender cannot exhaust it.
#include <algorithm>
#include <QByteArray>
#include <QIODevice>

// Appends what Device holds to Buffer, at most one byte beyond Max; false once Buffer holds
// more than Max. The caller squeezes Buffer when the data is complete.
inline bool ReadCapped(QIODevice& Device, QByteArray& Buffer, qint64 Max) {
  const qint64 Room = std::max<qint64>(0, Max - Buffer.size()) + 1;
  // Room for the whole cap at once: growing by copies would need about twice the data near the
  // cap. Only the pages written to take memory.
  if (Buffer.capacity() < Max + 1 && Device.bytesAvailable() > 0)
    Buffer.reserve(Max + 1);
  Buffer += Device.read(std::min(Device.bytesAvailable(), Room));
  return Buffer.size() <= Max;
}
