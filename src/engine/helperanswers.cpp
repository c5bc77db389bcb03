/*
 * Turns helper answers into device lists and control rows, and builds the argument lists the
 * helper is run with. Text goes through parseStrict, which refuses anything but one whole JSON
 * array or object; numbers then pass integerValue before they reach a row. Rows are built in
 * catalogue order, taking id, label and tooltip from the catalogue entry and only values, ranges
 * and defaults from the answer.
 */
#include "helperanswers.h"

#include "controlcatalogue.h"
#include "helpercontract.h"
#include "jsonnumbers.h"

#include <QJsonArray>
#include <QJsonParseError>

namespace HelperAnswers {

namespace {

// The fields a row takes from its catalogue entry alone.
template <typename Row>
Row catalogueRow(const ControlDefinition &definition)
{
    // id and controlName both hold the catalogue's control name, which CameraSliderControl
    // documents as always equal; label and tooltip stay the untranslated source text.
    Row row;
    row.id = QString::fromLatin1(definition.controlName);
    row.controlName = row.id;
    row.label = QString::fromUtf8(definition.label);
    row.tooltip = QString::fromUtf8(definition.tooltip);
    return row;
}

} // namespace

QStringList addressed(const QStringList &arguments, const std::optional<QString> &designator)
{
    // Only an exact first argument of devices counts; a devices word later in the list still gets
    // the designator.
    const bool isDevices = !arguments.isEmpty() && arguments.first() == contractWord(uvcc::command::kDevices);
    if (!designator || isDevices)
        return arguments;
    return arguments + QStringList{*designator};
}

QStringList setArguments(const QString &controlName, qint64 value)
{
    return {contractWord(uvcc::command::kSet), controlName, QString::number(value)};
}

std::optional<QJsonDocument> parseStrict(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(JsonNumbers::exactIntegersOnly(text.toUtf8()), &error);
    // A scalar such as 5 or a lone string parses without error but is refused, since every answer
    // is an array or an object.
    if (error.error != QJsonParseError::NoError || !(document.isArray() || document.isObject()))
        return std::nullopt;
    return document;
}

std::optional<QJsonObject> parseObject(const QString &text)
{
    const auto document = parseStrict(text);
    if (!document || !document->isObject())
        return std::nullopt;
    return document->object();
}

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() answers its default for anything that is not an exact
    // 64-bit integer; two different defaults tell a real value from that.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

std::optional<UVCDevice> parseDevice(const QJsonObject &object)
{
    const QJsonValue vid = object.value(QLatin1String("vid"));
    const QJsonValue pid = object.value(QLatin1String("pid"));
    // A vid or pid sent as a number is refused like a missing one, so parseDevices() skips that
    // device.
    if (!vid.isString() || !pid.isString())
        return std::nullopt;
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue manufacturer = object.value(QLatin1String("manufacturer"));
    UVCDevice device;
    device.vid = vid.toString();
    device.pid = pid.toString();
    device.name = name.isString() ? name.toString() : QString();
    device.manufacturer = manufacturer.isString() ? manufacturer.toString() : QString();
    return device;
}

std::optional<QList<UVCDevice>> parseDevices(const QString &text)
{
    const auto document = parseStrict(text);
    if (!document || !document->isArray())
        return std::nullopt;
    const QJsonArray array = document->array();
    QList<UVCDevice> devices;
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        if (auto device = parseDevice(element.toObject()))
            devices.append(*device);
    }
    return devices;
}

QList<CameraSliderControl> sliderRows(const QJsonObject &values, const QJsonObject &ranges)
{
    QList<CameraSliderControl> rows;
    // Without both objects no slider row is built at all, even for controls the other one lists.
    if (values.isEmpty() || ranges.isEmpty())
        return rows;
    for (const ControlDefinition &definition : sliderCatalogue()) {
        const QString name = QString::fromLatin1(definition.controlName);
        const QJsonValue range = ranges.value(name);
        if (!range.isObject())
            continue;
        const auto min = integerValue(range.toObject().value(QLatin1String("min")));
        const auto max = integerValue(range.toObject().value(QLatin1String("max")));
        const auto value = integerValue(values.value(name));
        if (!min || !max || !value)
            continue;
        auto row = catalogueRow<CameraSliderControl>(definition);
        row.value = *value;
        // A range reported as min 10, max 0 becomes min 0, max 10, while a value of 12 stays 12
        // outside it.
        row.min = std::min(*min, *max);
        row.max = std::max(*min, *max);
        // step is fixed at 1; a missing, zero or negative camera step leaves reportedStep at its
        // default of 1.
        row.step = 1;
        const auto reportedStep = integerValue(range.toObject().value(QLatin1String("step")));
        if (reportedStep && *reportedStep > 0)
            row.reportedStep = *reportedStep;
        // A missing or non-integer default leaves defaultValue empty.
        row.defaultValue = integerValue(range.toObject().value(QLatin1String("default")));
        rows.append(row);
    }
    return rows;
}

QList<CameraToggleControl> toggleRows(const QJsonObject &values, const QJsonObject &ranges)
{
    QList<CameraToggleControl> rows;
    for (const ControlDefinition &definition : toggleCatalogue()) {
        const QString name = QString::fromLatin1(definition.controlName);
        const auto value = integerValue(values.value(name));
        if (!value)
            continue;
        auto row = catalogueRow<CameraToggleControl>(definition);
        // The stored value becomes on or off through the catalogue's switch mapping, so auto
        // exposure in manual mode shows as off.
        row.value = switchStateFromValue(name, *value);
        // A control absent from ranges gives an empty object here, so its default stays empty;
        // ranges may be empty entirely.
        row.defaultValue = integerValue(ranges.value(name).toObject().value(QLatin1String("default")));
        rows.append(row);
    }
    return rows;
}

} // namespace HelperAnswers
