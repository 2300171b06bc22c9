#pragma once
// Correction files from two averaged reference frames and the measurement conditions.

#include "include/KstNUC.h"

#include <cstdint>

extern "C" {
KstNUCError ExportNUCBinaryData(KstNUCMetaDataHandle metaDataHandle, KstNUCExportParams params,
                                const KstNUCFrame* avgImage0, uint32_t idealValue0, const KstNUCFrame* avgImage1,
                                uint32_t idealValue1);
}
