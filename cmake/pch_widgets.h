#pragma once
#include "pch_core.h"
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QWidget>
