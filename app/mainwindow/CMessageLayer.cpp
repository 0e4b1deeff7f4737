#include "app/mainwindow/CMessageLayer.h"

#include "core/logging/Logging.h"

std::shared_ptr<CMessageLayer> CMessageLayer::Create()
{
    klhelper::Log(L"CMessageLayer::Create()", klhelper::LogLevelInfo);
    return std::make_shared<CMessageLayer>();
}
