#pragma once
// NUC files of the FerrowG family: 4-character tag, 32-bit length counting header and
// payload, payload, then zero padding the length does not count; little-endian.

#include "GenericFileFormat.h"

namespace CRV {
namespace FGF {

// The whole file for a record holding two correction images, or an empty vector when the
// record lacks the used bits or two set points.
GFF::Bytes CreateFileNucFerrowG(const GFF::NucData& data);

}  // namespace FGF
}  // namespace CRV
