#include "gui/mainwindow/controls/KLObservableObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace klgui
{
namespace
{

// Three observers of one key path, told in the order they were added; the
// one named `remover` takes `removed` away while it is told. A control whose
// observer goes with it (a toolbar item closed by the change) must not be
// told after that.
TEST(KLObservableObjectTest, AnObserverRemovedWhileAChangeIsToldIsNotToldAnyMore)
{
    struct Case
    {
        const char* name;
        int remover;
        int removed;
        std::vector<int> told;
    };
    const Case cases[] = {
        {"a later one", 0, 2, {0, 1}},
        {"the next one", 1, 2, {0, 1}},
        {"itself", 1, 1, {0, 1, 2}},
        {"an earlier one", 2, 0, {0, 1, 2}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        KLObservableObject object;
        std::vector<int> told;
        std::vector<KLObservableObject::Token> tokens(3);
        for (int number = 0; number < 3; ++number)
        {
            tokens[number] = object.AddObserver("title",
                                                [&, number](const std::string&, const BoundValue&)
                                                {
                                                    told.push_back(number);
                                                    if (number == each.remover)
                                                    {
                                                        object.RemoveObserver(tokens[each.removed]);
                                                    }
                                                });
        }
        object.SetValue("title", std::string("Ann"));
        EXPECT_EQ(told, each.told);
        EXPECT_EQ(object.ObserverCount("title"), 2u);
        // The next change tells only those left.
        told.clear();
        object.SetValue("title", std::string("Ben"));
        EXPECT_EQ(told.size(), 2u);
    }
}

}  // namespace
}  // namespace klgui
