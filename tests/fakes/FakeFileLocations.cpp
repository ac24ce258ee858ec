/*
 * Derives the five folders from one root by plain appending: "/r" gives "/r/home" and, inside it,
 * "/r/home/Applications".
 */
#include "fakes/FakeFileLocations.h"

namespace pellora::test {

FakeFileLocations::FakeFileLocations(const QString& root)
    : applicationSupport_(root + QStringLiteral("/data")),
      applications_(root + QStringLiteral("/home/Applications")),
      temporary_(root + QStringLiteral("/tmp")),
      configuration_(root + QStringLiteral("/config")),
      home_(root + QStringLiteral("/home")) {}

}  // namespace pellora::test
