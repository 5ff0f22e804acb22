[logic]
let todos = signal(vec![String::from("Write the docs"), String::from("Ship it")]);
let draft = signal(String::new());

[style]
muted: #9ca3af

@list
    gap: 6
    pad: 8

[view]
col @list
    text t"todo.title" size:20
    input value:draft placeholder:"New item" on_submit(|text| todos.update(|t| t.push(text)))
    for todo in $todos key todo.clone()
        row @item gap:8
            checkbox label:todo
            text "{todo}" color:teal
    if $todos.is_empty()
        text t"todo.empty" color:muted

[preview "Two items" surface:320x200]
TodoList
