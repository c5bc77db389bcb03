/*
 * Holds the fixed tables of slider and switch controls, each entry a control name with a label and
 * tooltip marked for translation but stored untranslated, and maps a switch's on/off state to and
 * from the value the camera uses. Callers walk the tables through the two span accessors and
 * translate text at display time with translatedControlText(), whose context must match the one
 * the strings were marked in.
 */
#include "controlcatalogue.h"

#include "helpercontract.h"

#include <QCoreApplication>

#include <array>

namespace {

// The UVC driver locks the exposure time in every mode but manual (inactive,
// and writes refused with EACCES), so aperture priority, fully automatic and
// shutter priority all read as on: off must be a state whose slider works, and switching
// off writes 1, which frees it. On is written as 8 (which the helper turns
// into 2 on a camera without 8), the value stored presets hold. A value that
// is no mode (a hand-edited preset) reads as off, as it always has.
constexpr qint64 kAutoExposureOn = uvcc::kAutoExposureAperturePriority;
constexpr qint64 kAutoExposureOff = uvcc::kAutoExposureManual;

// Entry order is the order slider rows are built in; QT_TRANSLATE_NOOP only marks the text for
// extraction under the ControlCatalogue context, leaving the English literal here.
constexpr std::array<ControlDefinition, uvcc::kSliderControlCount> kSliders{{
    {uvcc::control::kBrightness.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Brightness"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Post-processing brightness offset. Fine-tune after setting exposure and gain.")},
    {uvcc::control::kContrast.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Contrast"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Difference between light and dark areas. Higher values make the image more vivid but can crush shadows.")},
    {uvcc::control::kSaturation.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Saturation"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Color intensity. Lower values shift toward grayscale, higher values make colors more vivid.")},
    {uvcc::control::kSharpness.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Sharpness"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Edge enhancement. Too high can introduce noise and artifacts around edges.")},
    {uvcc::control::kGain.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Gain"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Electronic signal amplification. Brightens the image but adds noise/grain at higher values. Use sparingly.")},
    {uvcc::control::kWhiteBalanceTemperature.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "White Balance"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Color temperature in Kelvin. Lower (2000-3000) = cooler/bluer, higher (5000-6500) = warmer/yellower. Turn off Auto WB first.")},
    {uvcc::control::kBacklightCompensation.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Backlight Comp"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Helps when a bright light source is behind you. Brightens the foreground to compensate.")},
    {uvcc::control::kExposureTime.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Exposure"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Sensor shutter speed. Primary brightness control. Higher = brighter but may introduce motion blur. Turn off Auto Exposure first.")},
    {uvcc::control::kFocus.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Focus"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Manual focus distance. Turn off Auto Focus first, then adjust to get a sharp image at your sitting distance.")},
    {uvcc::control::kZoom.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Zoom"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Digital zoom (crop + upscale). Usable range depends on capture resolution. Quality degrades at higher values.")},
    {uvcc::control::kHue.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Hue"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Shifts all colors around the color wheel. Usually best left at default unless correcting a specific color cast.")},
    {uvcc::control::kGamma.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Gamma"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Non-linear brightness curve. Adjusts midtones without affecting pure black or white.")},
    {uvcc::control::kIris.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Iris"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Controls the lens aperture. Lower = more light, shallower depth of field.")},
}};

// Sized so that the slider and switch tables together match the count of uvcc::kControlNames;
// every entry here is a switch.
constexpr std::array<ControlDefinition, uvcc::kControlNames.size() - uvcc::kSliderControlCount> kToggles{{
    {uvcc::control::kAutoWhiteBalance.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Auto White Balance"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Let the camera adjust color temperature automatically. Turn off for consistent color that won't shift during calls.")},
    {uvcc::control::kAutoFocus.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Auto Focus"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Let the camera adjust focus automatically. Turn off if the camera hunts or you sit at a fixed distance.")},
    {uvcc::control::kAutoExposure.data(), QT_TRANSLATE_NOOP("ControlCatalogue", "Auto Exposure"),
     QT_TRANSLATE_NOOP("ControlCatalogue",
                       "Let the camera adjust exposure automatically. Turn off for manual control over exposure time and gain.")},
}};

} // namespace

std::span<const ControlDefinition> sliderCatalogue()
{
    // The span views the static array, so it stays valid for the program's life and no entry is
    // copied.
    return kSliders;
}

std::span<const ControlDefinition> toggleCatalogue()
{
    return kToggles;
}

QString translatedControlText(const QString &text)
{
    // Looks the text up under the same ControlCatalogue context the tables were marked with; Qt
    // answers the source text itself when no translation is loaded.
    return QCoreApplication::translate("ControlCatalogue", text.toUtf8().constData());
}

bool switchStateFromValue(const QString &controlName, qint64 value)
{
    // Auto exposure has several camera modes, so three of them read as on; the manual value reads
    // off, as does any value outside the three.
    if (controlName == QLatin1String(uvcc::control::kAutoExposure))
        return value == kAutoExposureOn || value == uvcc::kAutoExposureAuto
            || value == uvcc::kAutoExposureShutterPriority;
    // Every other switch is on for any nonzero value, so 2 or -1 read as on and only 0 reads off.
    return value != 0;
}

qint64 switchValueFromState(const QString &controlName, bool on)
{
    // The values round-trip: auto exposure switched off becomes the manual value, which
    // switchStateFromValue() reads as off, and switched on becomes kAutoExposureOn, which it reads
    // as on.
    if (controlName == QLatin1String(uvcc::control::kAutoExposure))
        return on ? kAutoExposureOn : kAutoExposureOff;
    // Other switches are written as exactly 1 or 0, whatever nonzero value they were read with.
    return on ? 1 : 0;
}
