// What every chart layout keeps to, checked by the model's tests in a fixed-pitch font and by the window's in
// the real one: the plot and all labels inside the area, no label on the plot or on another, every tick
// labelled.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "ChartModel.h"

inline void ExpectLabelsApart(const chart::Layout& layout, double width, double height) {
    ASSERT_TRUE(layout.HasPlot());
    const chart::Box area{0, 0, width, height};
    EXPECT_TRUE(area.Contains(layout.plot));
    const std::vector<chart::PlacedText> labels = layout.Labels();
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(area.Contains(labels[i].box)) << labels[i].text;
        EXPECT_FALSE(labels[i].box.Intersects(layout.plot)) << labels[i].text;
        for (size_t j = i + 1; j < labels.size(); ++j) {
            EXPECT_FALSE(labels[i].box.Intersects(labels[j].box))
                << labels[i].text << " and " << labels[j].text;
        }
    }
    EXPECT_EQ(layout.yLabels.size(), layout.y.ticks.size());
    EXPECT_EQ(layout.xLabels.size(), layout.x.ticks.size());
}
