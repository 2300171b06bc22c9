#pragma once
// The measurement conditions recorded in a correction file.

#include "include/KstNUC.h"

#include <cstdint>

enum KstNUCGainType : int32_t {
    KstNUCGainTypeNone = 0,
    KstNUCGainTypeFloat = 2,
    KstNUCGainTypeEnum = 3,
};

struct KstNUCMetaData {
    float temperatureSetpoint = -999.0f;
    float exposureTime = 0.0f;
    float gain = 0.0f;  // a float gain, or the index of an enumerated gain
    int32_t gainType = KstNUCGainTypeNone;
};

extern "C" {
KstNUCError CreateMetaData(KstNUCMetaDataHandle* metaDataHandle);
KstNUCError FreeMetaData(KstNUCMetaDataHandle metaDataHandle);
KstNUCError MetaData_AddFloatGain(KstNUCMetaDataHandle metaDataHandle, float gain);
KstNUCError MetaData_AddEnumGain(KstNUCMetaDataHandle metaDataHandle, const char* gain);
KstNUCError MetaData_AddSensorTemp(KstNUCMetaDataHandle metaDataHandle, float temperatureSetpoint);
KstNUCError MetaData_AddExposureTime(KstNUCMetaDataHandle metaDataHandle, float exposureTime);
}
