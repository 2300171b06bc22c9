/*
 * Holds the measurement conditions of a correction file in a heap KstNUCMetaData reached through
 * its handle. CreateMetaData allocates one with the struct's defaults, the setters overwrite
 * single fields, and FreeMetaData deletes it. Every call logs its entry, and a null handle is
 * logged at error level and refused with KstNUCErrorBadParameter. The float setters share setFloat
 * and pass it a captureless lambda, which converts to its store function pointer.
 */
#include "KstNUC_MetaData.h"

#include "log/Message.h"

#include <cstring>
#include <exception>

namespace {

const char* const kComponent = "Metadata";

// Templated on the value so the error record can carry either a float or a gain name.
template <typename Value>
KstNUCError nullHandle(const char* function, KstNUCMetaDataHandle handle, const char* valueKey, Value value)
{
    Log::Message(kComponent, Log::Level::Error)("Function", function)("metaDataHandle", static_cast<const void*>(handle))(
        valueKey, value)("Error", "KstNUCErrorBadParameter")("failed: NULL handle.");
    return KstNUCErrorBadParameter;
}

// The shape the float setters share: entry record, null check, store.
KstNUCError setFloat(const char* function, KstNUCMetaDataHandle handle, const char* valueKey, float value,
                     void (*store)(KstNUCMetaData&, float))
{
    Log::Message(kComponent, Log::Level::Trace)("Function", function)("metaDataHandle", static_cast<const void*>(handle))(
        valueKey, value)("called");
    if (!handle)
        return nullHandle(function, handle, valueKey, value);
    store(*handle, value);
    return KstNUCErrorSuccess;
}

}  // namespace

KstNUCError CreateMetaData(KstNUCMetaDataHandle* metaDataHandle)
{
    Log::Message(kComponent, Log::Level::Trace)("Function", "CreateMetaData")("called");
    if (!metaDataHandle) {
        Log::Message(kComponent, Log::Level::Error)("Function", "CreateMetaData")("Error", "KstNUCErrorBadParameter")(
            "failed");
        return KstNUCErrorBadParameter;
    }
    // An allocation failure throws std::bad_alloc, which is a std::exception, and is returned as
    // KstNUCErrorInternalFault with the handle left unwritten.
    try {
        *metaDataHandle = new KstNUCMetaData();
        return KstNUCErrorSuccess;
    } catch (const std::exception& e) {
        Log::Message(kComponent, Log::Level::Error)("Function", "CreateMetaData")("Error", "KstNUCErrorInternalFault")(
            "Exception", e.what())("failed");
        return KstNUCErrorInternalFault;
    }
}

KstNUCError FreeMetaData(KstNUCMetaDataHandle metaDataHandle)
{
    Log::Message(kComponent, Log::Level::Trace)("Function", "FreeMetaData")("called");
    // Unlike a plain delete, a null handle is refused here rather than ignored.
    if (!metaDataHandle) {
        Log::Message(kComponent, Log::Level::Error)("Function", "FreeMetaData")(
            "metaDataHandle", static_cast<const void*>(metaDataHandle))("Error", "KstNUCErrorBadParameter")(
            "failed: NULL handle.");
        return KstNUCErrorBadParameter;
    }
    delete metaDataHandle;
    return KstNUCErrorSuccess;
}

KstNUCError MetaData_AddFloatGain(KstNUCMetaDataHandle metaDataHandle, float gain)
{
    // Sets the type as well as the value, so whichever of the float and enumerated gain setters
    // ran last decides the gain.
    return setFloat("MetaData_AddFloatGain", metaDataHandle, "Gain", gain, [](KstNUCMetaData& data, float value) {
        data.gainType = KstNUCGainTypeFloat;
        data.gain = value;
    });
}

KstNUCError MetaData_AddEnumGain(KstNUCMetaDataHandle metaDataHandle, const char* gain)
{
    const char* const function = "MetaData_AddEnumGain";
    Log::Message(kComponent, Log::Level::Trace)("Function", function)("metaDataHandle", static_cast<const void*>(metaDataHandle))(
        "Gain", gain)("called");
    if (!metaDataHandle)
        return nullHandle(function, metaDataHandle, "Gain", gain);
    if (!gain) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("Gain", gain)("Error", "KstNUCErrorBadParameter")(
            "failed");
        return KstNUCErrorBadParameter;
    }
    // The type is marked enumerated before the name is matched, so an unknown name returns
    // KstNUCErrorNotSupported with the type already changed and the earlier gain value kept.
    metaDataHandle->gainType = KstNUCGainTypeEnum;
    const char* const names[] = {"Gain0", "Gain1", "Gain2"};
    // The match is exact and case-sensitive, and the position becomes the stored value: "Gain2"
    // stores 2.0f, while "gain2" is not recognised.
    for (int index = 0; index < 3; ++index) {
        if (std::strcmp(gain, names[index]) == 0) {
            metaDataHandle->gain = static_cast<float>(index);
            return KstNUCErrorSuccess;
        }
    }
    Log::Message(kComponent, Log::Level::Error)("Function", function)("Gain", gain)("Error", "KstNUCErrorNotSupported")(
        "failed");
    return KstNUCErrorNotSupported;
}

// Overwrites only the setpoint, which keeps the struct's -999.0f until this is called.
KstNUCError MetaData_AddSensorTemp(KstNUCMetaDataHandle metaDataHandle, float temperatureSetpoint)
{
    return setFloat("MetaData_AddSensorTemp", metaDataHandle, "temperatureSetpoint", temperatureSetpoint,
                    [](KstNUCMetaData& data, float value) { data.temperatureSetpoint = value; });
}

KstNUCError MetaData_AddExposureTime(KstNUCMetaDataHandle metaDataHandle, float exposureTime)
{
    return setFloat("MetaData_AddExposureTime", metaDataHandle, "exportureTime", exposureTime,
                    [](KstNUCMetaData& data, float value) { data.exposureTime = value; });
}
