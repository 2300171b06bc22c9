#include "Description.h"

#include <tinyxml.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>

namespace kstsim {

namespace {

std::string attr(const TiXmlElement* e, const char* name, const std::string& fallback = std::string()) {
    const char* v = e->Attribute(name);
    return v ? std::string(v) : fallback;
}

bool parseInt64(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno == ERANGE) {
        unsigned long long u = std::strtoull(text.c_str(), &end, 0);
        if (errno == ERANGE) return false;
        v = static_cast<long long>(u);
    }
    if (end == nullptr || *end != '\0') return false;
    value = v;
    return true;
}

bool parseBool(const std::string& text, bool fallback) {
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
    return fallback;
}

int64_t intAttr(const TiXmlElement* e, const char* name, int64_t fallback, std::string& error) {
    const char* v = e->Attribute(name);
    if (!v) return fallback;
    int64_t out = 0;
    if (!parseInt64(v, out)) {
        error = std::string("bad number in attribute ") + name + ": " + v;
        return fallback;
    }
    return out;
}

void applyAccess(SimFeature* f, const std::string& access) {
    if (access.empty()) return;
    f->readable = access.find('R') != std::string::npos;
    f->writable = access.find('W') != std::string::npos;
}

// One <Integer>, <Float>, <Enumeration>, <String>, <Boolean>, <Command> or <Raw> element.
bool parseFeature(const TiXmlElement* e, Container& into, std::string& error) {
    const std::string tag = e->ValueStr();
    const std::string name = attr(e, "name");
    if (name.empty()) {
        error = "feature without name";
        return false;
    }
    SimFeature* f = nullptr;
    if (tag == "Integer") {
        f = into.add(name, KstFeatureDataInt);
        f->intValue = intAttr(e, "value", 0, error);
        f->intMin = intAttr(e, "min", f->intMin, error);
        f->intMax = intAttr(e, "max", f->intMax, error);
        f->intInc = intAttr(e, "inc", 1, error);
    } else if (tag == "Float") {
        f = into.add(name, KstFeatureDataFloat);
        f->floatValue = std::strtod(attr(e, "value", "0").c_str(), nullptr);
        if (e->Attribute("min")) f->floatMin = std::strtod(attr(e, "min").c_str(), nullptr);
        if (e->Attribute("max")) f->floatMax = std::strtod(attr(e, "max").c_str(), nullptr);
        f->floatInc = std::strtod(attr(e, "inc", "0").c_str(), nullptr);
    } else if (tag == "Enumeration") {
        f = into.add(name, KstFeatureDataEnum);
        int64_t next = 0;
        for (const TiXmlElement* c = e->FirstChildElement("Entry"); c; c = c->NextSiblingElement("Entry")) {
            EnumEntryDef entry;
            entry.name = attr(c, "name");
            entry.value = intAttr(c, "value", next, error);
            entry.available = parseBool(attr(c, "available"), true);
            next = entry.value + 1;
            f->entries.push_back(entry);
        }
        f->finishEntries();
        const std::string value = attr(e, "value");
        int i = value.empty() ? 0 : f->findEntry(value);
        if (i < 0) {
            error = "enumeration " + name + " has no entry " + value;
            return false;
        }
        f->currentEntry = static_cast<size_t>(i);
    } else if (tag == "String") {
        f = into.add(name, KstFeatureDataString);
        f->stringValue = attr(e, "value");
        f->writable = false;
        f->stringMaxLength = static_cast<uint32_t>(intAttr(e, "maxLength", 255, error));
    } else if (tag == "Boolean") {
        f = into.add(name, KstFeatureDataBool);
        f->boolValue = parseBool(attr(e, "value"), false);
    } else if (tag == "Command") {
        f = into.addCommand(name);
    } else if (tag == "Raw") {
        f = into.add(name, KstFeatureDataRaw);
        f->rawValue.assign(static_cast<size_t>(intAttr(e, "size", 0, error)), 0);
        f->rawMaxSize = static_cast<uint32_t>(intAttr(e, "maxSize", 65536, error));
    } else {
        error = "unknown feature element " + tag;
        return false;
    }
    applyAccess(f, attr(e, "access"));
    return error.empty();
}

bool parseFeatures(const TiXmlElement* parent, Container& into, std::string& error) {
    if (!parent) return true;
    for (const TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement())
        if (!parseFeature(e, into, error)) return false;
    return true;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ',') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else if (c != ' ' && c != '\n' && c != '\t') {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

bool hexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits.push_back(c);
    if (digits.size() % 2) return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char pair[3] = {digits[i], digits[i + 1], 0};
        char* end = nullptr;
        long v = std::strtol(pair, &end, 16);
        if (*end != '\0') return false;
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Factory content of a file: text, hex bytes, or a small generated container.
bool parseFactory(const TiXmlElement* c, FactoryFile& file, std::string& error) {
    file.name = attr(c, "name");
    if (c->Attribute("text")) {
        const std::string text = attr(c, "text");
        file.bytes.assign(text.begin(), text.end());
    } else if (c->Attribute("hex")) {
        if (!hexBytes(attr(c, "hex"), file.bytes)) {
            error = "bad hex content";
            return false;
        }
    } else if (c->Attribute("container")) {
        // Chunk container: magic, total size, checksum 0, one chunk (id, size, zero payload).
        int64_t id = 0;
        if (!parseInt64(attr(c, "container"), id)) {
            error = "bad container chunk id";
            return false;
        }
        const uint32_t payload = static_cast<uint32_t>(intAttr(c, "payload", 64, error));
        const uint32_t total = 12 + 8 + payload;
        auto put = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) file.bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put(0x1F56ADFCu);
        put(total);
        put(0);
        put(static_cast<uint32_t>(id));
        put(payload + 8);
        file.bytes.resize(total, 0);
    }
    return true;
}

bool parseModel(TiXmlDocument& doc, ModelDef& m, std::string& error) {
    const TiXmlElement* root = doc.RootElement();
    if (!root || root->ValueStr() != "CameraModel") {
        error = "root element is not CameraModel";
        return false;
    }
    m.vendor = attr(root, "vendor");
    m.model = attr(root, "model");
    m.defaultName = attr(root, "name", m.model);
    m.firmware = attr(root, "firmware");
    m.manufacturerInfo = attr(root, "manufacturerInfo");
    m.transport = TransportFromText(attr(root, "transport", "GEV"));
    const std::string order = attr(root, "byteOrder", m.transport == KstTransportLayerTypeU3V ? "little" : "big");
    m.bigEndian = order != "little";
    m.permittedAccess = static_cast<KstAccessModeType>(intAttr(root, "permittedAccess", m.permittedAccess, error));
    if (m.vendor.empty() || m.model.empty()) {
        error = "CameraModel needs vendor and model";
        return false;
    }
    if (!parseFeatures(root->FirstChildElement("Features"), m.features, error)) return false;
    const TiXmlElement* stream = root->FirstChildElement("Stream");
    m.hasStream = stream != nullptr;
    if (!parseFeatures(stream, m.streamFeatures, error)) return false;

    if (const TiXmlElement* fa = root->FirstChildElement("FileAccess")) {
        m.fileAccess = true;
        m.filenameFeature = parseBool(attr(fa, "filename"), true);
        m.lengthWritable = parseBool(attr(fa, "lengthWritable"), true);
        m.storageCapacity = static_cast<uint64_t>(intAttr(fa, "capacity", static_cast<int64_t>(m.storageCapacity), error));
        for (const TiXmlElement* f = fa->FirstChildElement("File"); f; f = f->NextSiblingElement("File")) {
            FileEntryDef def;
            def.entry = attr(f, "entry");
            def.list = parseBool(attr(f, "list"), false);
            const std::string modes = attr(f, "modes", "ReadWrite");
            def.canRead = modes.find("Read") != std::string::npos;
            def.canWrite = modes.find("Write") != std::string::npos;
            def.available = parseBool(attr(f, "available"), true);
            if (f->Attribute("chunkId")) {
                def.hasChunkId = true;
                def.chunkId = static_cast<uint32_t>(intAttr(f, "chunkId", 0, error));
            }
            for (const TiXmlElement* c = f->FirstChildElement("Content"); c; c = c->NextSiblingElement("Content")) {
                FactoryFile file;
                if (!parseFactory(c, file, error)) return false;
                def.factory.push_back(file);
            }
            if (def.entry.empty()) {
                error = "File without entry";
                return false;
            }
            m.files.push_back(def);
        }
    }
    if (const TiXmlElement* nuc = root->FirstChildElement("NucControl")) m.nucControl = splitList(attr(nuc, "entries"));
    if (const TiXmlElement* dp = root->FirstChildElement("DefectMaps")) {
        m.defectStorage = attr(dp, "storage", "register");
        m.defectRevision = static_cast<int>(intAttr(dp, "revision", -1, error));
        m.defectMaxEntries = static_cast<uint32_t>(intAttr(dp, "maxEntries", 1024, error));
        m.defectMaps = splitList(attr(dp, "maps", "FactoryMap,UserMap1"));
    }
    if (const TiXmlElement* us = root->FirstChildElement("UserSets")) m.userSets = splitList(attr(us, "entries"));
    if (const TiXmlElement* mem = root->FirstChildElement("Memory")) {
        for (const TiXmlElement* b = mem->FirstChildElement(); b; b = b->NextSiblingElement()) {
            MemoryBlockDef block;
            block.address = static_cast<uint64_t>(intAttr(b, "address", 0, error));
            block.writable = attr(b, "access", "RW").find('W') != std::string::npos;
            if (b->ValueStr() == "Register") {
                block.size = 4;
                const uint32_t v = static_cast<uint32_t>(intAttr(b, "value", 0, error));
                for (int i = 0; i < 4; ++i)
                    block.initial.push_back(static_cast<uint8_t>(v >> (m.bigEndian ? 24 - 8 * i : 8 * i)));
            } else {
                block.size = static_cast<uint32_t>(intAttr(b, "size", 0, error));
                if (b->Attribute("hex") && !hexBytes(attr(b, "hex"), block.initial)) error = "bad hex memory";
                block.initial.resize(block.size, 0);
            }
            m.memory.push_back(block);
        }
    }
    return error.empty();
}

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

KstTransportLayerType TransportFromText(const std::string& text) {
    if (text == "GEV" || text == "GigE") return KstTransportLayerTypeGEV;
    if (text == "U3V" || text == "USB") return KstTransportLayerTypeU3V;
    if (text == "CL") return KstTransportLayerTypeCL;
    if (text == "CXP") return KstTransportLayerTypeCXP;
    if (text == "CLHS") return KstTransportLayerTypeCLHS;
    if (text == "IIDC") return KstTransportLayerTypeIIDC;
    if (text == "UVC") return KstTransportLayerTypeUVC;
    if (text == "Ethernet") return KstTransportLayerTypeEthernet;
    if (text == "PCI") return KstTransportLayerTypePCI;
    return KstTransportLayerTypeUnknown;
}

const char* TransportText(KstTransportLayerType type) {
    switch (type) {
    case KstTransportLayerTypeGEV: return "GEV";
    case KstTransportLayerTypeU3V: return "U3V";
    case KstTransportLayerTypeCL: return "CL";
    case KstTransportLayerTypeCXP: return "CXP";
    case KstTransportLayerTypeCLHS: return "CLHS";
    case KstTransportLayerTypeIIDC: return "IIDC";
    case KstTransportLayerTypeUVC: return "UVC";
    case KstTransportLayerTypeEthernet: return "Ethernet";
    case KstTransportLayerTypePCI: return "PCI";
    default: return "Unknown";
    }
}

std::shared_ptr<ModelDef> LoadModelFile(const std::string& path, std::string& error) {
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str())) {
        error = path + ": " + doc.ErrorDesc();
        return nullptr;
    }
    auto m = std::make_shared<ModelDef>();
    m->source = path;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        m->signature = path + "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
                       std::to_string(st.st_size) + ":" + std::to_string(st.st_ino);
    if (!parseModel(doc, *m, error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return m;
}

std::shared_ptr<ModelDef> LoadModelText(const std::string& xml, std::string& error) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    if (doc.Error()) {
        error = doc.ErrorDesc();
        return nullptr;
    }
    auto m = std::make_shared<ModelDef>();
    m->source = "inline";
    m->signature = "inline:" + xml;
    if (!parseModel(doc, *m, error)) return nullptr;
    return m;
}

std::string ResolveModelPath(const std::string& dir, const std::string& ref) {
    if (!ref.empty() && ref[0] == '/') return ref;
    const std::string inModels = dir + "/models/" + ref;
    if (isFile(inModels)) return inModels;
    return dir + "/" + ref;
}

bool LoadConfig(const std::string& dir, ConfigDef& config, std::string& error) {
    const std::string path = dir + "/cameras.xml";
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str())) {
        error = path + ": " + doc.ErrorDesc();
        return false;
    }
    const TiXmlElement* root = doc.RootElement();
    if (!root || root->ValueStr() != "KstSimConfiguration") {
        error = path + ": root element is not KstSimConfiguration";
        return false;
    }
    ConfigDef out;
    for (const TiXmlElement* t = root->FirstChildElement("TransportLayer"); t;
         t = t->NextSiblingElement("TransportLayer")) {
        TransportLayerDef tl;
        tl.id = attr(t, "id");
        tl.name = attr(t, "name", tl.id);
        tl.type = TransportFromText(attr(t, "type", "GEV"));
        tl.cti = attr(t, "cti");
        for (const TiXmlElement* i = t->FirstChildElement("Interface"); i; i = i->NextSiblingElement("Interface"))
            tl.interfaces.push_back({attr(i, "id"), attr(i, "name", attr(i, "id"))});
        if (tl.id.empty()) {
            error = path + ": TransportLayer without id";
            return false;
        }
        out.layers.push_back(tl);
    }
    std::map<std::string, std::shared_ptr<ModelDef>> models;
    for (const TiXmlElement* c = root->FirstChildElement("Camera"); c; c = c->NextSiblingElement("Camera")) {
        CameraDef cam;
        cam.id = attr(c, "id");
        cam.serial = attr(c, "serial");
        cam.name = attr(c, "name");
        cam.interfaceId = attr(c, "interface");
        cam.plugged = parseBool(attr(c, "plugged"), true);
        cam.heldByOther = parseBool(attr(c, "heldByOtherApplication"), false);
        const std::string ref = attr(c, "model");
        if (cam.id.empty() || ref.empty()) {
            error = path + ": Camera needs id and model";
            return false;
        }
        const std::string modelPath = ResolveModelPath(dir, ref);
        auto& model = models[modelPath];
        if (!model) model = LoadModelFile(modelPath, error);
        if (!model) return false;
        cam.model = model;
        out.cameras.push_back(cam);
    }
    config = std::move(out);
    return true;
}

SimFeature* CloneFeature(const SimFeature& p, Container& into) {
    SimFeature* f = into.add(p.name, p.type);
    Container* owner = f->owner;
    *f = p;
    f->owner = owner;
    f->finishEntries();
    return f;
}

}  // namespace kstsim
