// Every module of the toolkit, one line each. TK_CORE(x) and TK_ADDITIONAL(x)
// name the `const tk::Module x_module` that controls/<file>.cpp defines.
// Core modules come with the toolkit itself (iuplua_open adds their Lua
// constructors and functions to `iup`); additional ones are made usable by
// IupControlsOpen and reach `iup` through iupcontrolslua_open.
//
// To add a control: write controls/<name>.cpp and add its line here.
TK_CORE(dialog)
TK_CORE(vbox)
TK_CORE(hbox)
TK_CORE(label)
TK_CORE(button)
TK_CORE(timer)
TK_CORE(message)
TK_CORE(frame)
TK_CORE(fill)
TK_CORE(toggle)
TK_CORE(focus)
TK_CORE(messagedlg)
TK_CORE(filedlg)
TK_CORE(menu)
TK_CORE(item)
TK_CORE(submenu)
TK_CORE(separator)
TK_CORE(text)
TK_CORE(multiline)
TK_CORE(list)
TK_CORE(mouse_status)
TK_ADDITIONAL(mask)
TK_ADDITIONAL(matrix)
