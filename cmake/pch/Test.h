// Precompiled for the test programs (CORVEXA_PCH): GoogleTest and GoogleMock.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>
