// The pen-pressure store fed by real Qt mouse and tablet events sent to a
// view, and the Alt-key query.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <reze/M3dView.h>

#include "reze/binding/MKPenPressure.h"
#include "testing/HostSession.h"
#include "testing/ViewEvents.h"

namespace {

using reze::testing::Mouse;
using reze::testing::Tablet;

TEST(PenPressure, MoveEventsSetTheStoreAndPressesLeaveIt)
{
    reze::testing::HostSession session;
    EXPECT_EQ(Tablet_GetPressure(), 0.0f);  // before any event
    M3dView::active3dView();  // the view and the application exist from here on
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    MKPenPressureFilter filter;

    // A press and a release leave the store alone.
    ASSERT_TRUE(reze::testing::sendTablet(Tablet::Press, 10, 10, 0.9));
    reze::testing::sendTablet(Tablet::Release, 10, 10, 0.9);
    EXPECT_EQ(Tablet_GetPressure(), 0.0f);

    // 6 x 0.25 = 1.5; a full press gives 6.
    reze::testing::sendTablet(Tablet::Move, 12, 10, 0.25);
    EXPECT_FLOAT_EQ(Tablet_GetPressure(), 1.5f);
    reze::testing::sendTablet(Tablet::Move, 14, 10, 1.0);
    EXPECT_FLOAT_EQ(Tablet_GetPressure(), 6.0f);

    // A mouse move after a tablet stroke gives 1.
    reze::testing::sendMouse(Mouse::Move, 20, 20, Qt::NoButton);
    EXPECT_FLOAT_EQ(Tablet_GetPressure(), 1.0f);
    reze::testing::sendMouse(Mouse::Press, 20, 20);
    Tablet_SetPressure(0.5f);
    reze::testing::sendMouse(Mouse::Release, 20, 20);
    EXPECT_FLOAT_EQ(Tablet_GetPressure(), 0.5f);

    EXPECT_FALSE(Tablet_IsLoaded());
}

TEST(PenPressure, AltKeysAreHeldOrLatchedUntilTheNextQuery)
{
    reze::testing::HostSession session;
    M3dView::active3dView();
    MKPenPressureFilter filter;
    EXPECT_FALSE(IsAltKeyDown());

    // Only the right Alt key held.
    reze::testing::sendKey(true, Qt::Key_AltGr);
    EXPECT_TRUE(IsAltKeyDown());
    EXPECT_TRUE(IsAltKeyDown());
    reze::testing::sendKey(false, Qt::Key_AltGr);
    EXPECT_FALSE(IsAltKeyDown());

    // A press and release between two queries is still seen once.
    reze::testing::sendKey(true, Qt::Key_Alt, Qt::AltModifier);
    reze::testing::sendKey(false, Qt::Key_Alt);
    EXPECT_TRUE(IsAltKeyDown());
    EXPECT_FALSE(IsAltKeyDown());

    reze::testing::sendKey(true, Qt::Key_Shift);
    EXPECT_FALSE(IsAltKeyDown());
}

}  // namespace
