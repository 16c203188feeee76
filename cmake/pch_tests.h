#pragma once
#include "pch_widgets.h"
#include <QTest>
#include <gtest/gtest.h>
