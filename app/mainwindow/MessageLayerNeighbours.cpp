#include "app/mainwindow/MessageLayerNeighbours.h"

#include "platform/process/SharedSlot.h"

namespace klgui
{
namespace
{

klplatform::SharedSlot<IMessageLayerNeighbours> g_neighbours;

}  // namespace

std::shared_ptr<IMessageLayerNeighbours> GetMessageLayerNeighbours()
{
    return g_neighbours.Get();
}

void SetMessageLayerNeighbours(std::shared_ptr<IMessageLayerNeighbours> neighbours)
{
    g_neighbours.Set(std::move(neighbours));
}

}  // namespace klgui
