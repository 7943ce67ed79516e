#include "TAL4objs/Models.h"

#include "TAL4objs/Services.h"
#include "Transaction.h"

#include "Vellumdb/Vellumdb.h"

namespace TAL4objs {

bool Models::Save(qlm::Variant& pStream, qlm::Variant& /*pParams*/)
{
    try {
        auto connection = pStream.isObject() ? pStream.as<Vellumdb::IConnection>() : nullptr;
        if (!connection) return false;
        Transaction transaction(*connection);
        for (const char* table : {"Models", "ModelStats", "ModelSizes", "ModelResults", "ModelRndConsts"})
            connection->Execute(std::string("DELETE FROM ") + table + ";");
        transaction.commit();
        dirty_ = false;
        return true;
    } catch (const std::exception& e) {
        Logger::WriteLog("Models.Save", e.what());
        return false;
    }
}

bool Models::Load(qlm::Variant& pStream, qlm::Variant& /*pParams*/)
{
    dirty_ = false;
    return pStream.isObject();
}

}  // namespace TAL4objs
