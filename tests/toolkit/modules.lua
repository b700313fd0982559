-- The modules scripts start with come built in: require finds them with no
-- file on disk and gives the iup table; and what the layer says of itself.
local t = require("testlib")
package.path, package.cpath = "", ""

for _, name in ipairs{"iuplua", "iupluacontrols", "iupluaimglib"} do
  t.eq(require(name), iup, 'require "' .. name .. '"')
  t.eq(package.loaded[name], iup, "package.loaded." .. name)
end
-- The stock images are not part of the layer: opening them does nothing.
t.eq(iup.ImageLibOpen(), nil, "ImageLibOpen")
t.check(not pcall(require, "no_such_module"), "other modules still need their file")

-- {field, Lua type}, and the version agreeing in all its forms.
for _, c in ipairs{{"_NAME", "string"}, {"_DESCRIPTION", "string"}, {"_COPYRIGHT", "string"},
                   {"_VERSION", "string"}, {"_VERSION_DATE", "string"}, {"_VERSION_NUMBER", "number"}} do
  t.eq(type(iup[c[1]]), c[2], "iup." .. c[1])
end
t.check(iup._VERSION_DATE:match("^%d%d%d%d/%d%d/%d%d$"), "date format: " .. iup._VERSION_DATE)
local major, minor = iup._VERSION:match("^(%d+)%.(%d+)$")
t.eq(tonumber(major), 3, "major version")
t.eq(iup._VERSION_NUMBER, major * 100000 + minor * 1000, "_VERSION_NUMBER")
t.eq(iup.Version():match("^(%d+%.%d+)%.%d+$"), iup._VERSION, "Version() adds the fix number")
t.eq(iup.VersionNumber(), iup._VERSION_NUMBER, "VersionNumber()")
t.eq(iup.GetGlobal("VERSION"), iup._VERSION, "global VERSION")
